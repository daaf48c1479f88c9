uniform int uShape;
uniform int uSides;
uniform float uGrid;
uniform float uSize;
uniform float uOutline;
uniform float uAngle;
uniform int uAnimation;
uniform float uPhase;
uniform vec3 uColor1;
uniform vec3 uColor2;
uniform float uBrightness;
uniform int uTransparent;

float sdBox(vec2 p, float halfSize) {
    vec2 d = abs(p) - vec2(halfSize);
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

// Regular polygon of circumradius radius: exact inside, slightly
// underestimated outside. With no turn a triangle has a flat top.
float sdPolygon(vec2 p, float radius, float sides) {
    float sector = KV_TAU / sides;
    // GLSL leaves atan(0, 0) undefined; at the centre every angle gives the
    // same distance.
    float a = (p == vec2(0.0) ? 0.0 : atan(p.y, p.x)) + 0.5 * KV_PI;
    float local = mod(a, sector) - 0.5 * sector;
    return length(p) * cos(local) - radius * cos(0.5 * sector);
}

void main() {
    // One unit per cell; cell (0, 0) is centred on the output centre.
    vec2 p = kvAspectSpace(vTexCoord, vec2(0.5)) * uGrid;
    vec2 cell = floor(p + 0.5);
    vec2 local = p - cell;
    float parity = mod(cell.x + cell.y, 2.0);

    float wave = uPhase * KV_TAU;
    float scale = 1.0;
    float angle = uAngle;
    if (uAnimation == 1) {
        scale = 0.75 + 0.25 * sin(wave);
    } else if (uAnimation == 2) {
        // rings of growth travel outwards from the centre
        scale = 0.6 + 0.4 * sin(wave - length(cell) * 0.6);
    } else if (uAnimation == 3) {
        // neighbouring cells turn opposite ways, a quarter turn per cycle
        angle += (parity * 2.0 - 1.0) * wave * 0.25;
    }
    float radius = 0.5 * uSize * scale;

    float d;
    if (uShape == 5) {
        // stripes over the whole plane, one cell apart, alternating colours
        vec2 g = kvRotate(p, -angle);
        d = abs(fract(g.y + 0.5) - 0.5) - radius * 0.35;
        parity = mod(floor(g.y + 0.5), 2.0);
    } else {
        // the cell's own shape only: one that reaches past the cell is cut
        vec2 q = kvRotate(local, -angle);
        if (uShape == 0) {
            d = length(q) - radius;
        } else if (uShape == 1) {
            d = sdBox(q, radius * 0.8);
        } else if (uShape == 2) {
            d = sdPolygon(q, radius, 3.0);
        } else if (uShape == 3) {
            d = sdPolygon(q, radius, 6.0);
        } else {
            d = sdPolygon(q, radius, float(uSides));
        }
    }
    if (uOutline > 0.0) {
        d = abs(d) - uOutline * 0.06;
    }

    float pixel = uGrid / uResolution.y;
    float coverage = 1.0 - smoothstep(-pixel, pixel, d);
    vec3 colour = mix(uColor1, uColor2, parity) * coverage * uBrightness;
    fragColor = kvEmissive(colour, uTransparent);
}
