uniform int uShape;        // 0 circles, 1 squares, 2 diamonds, 3 triangles, 4 hexagons
uniform float uDensity;    // cells across the output height
uniform int uDirection;    // 0..5 as kvRevealOrder, 6 random
uniform float uSpread;     // how much later the last cells start
uniform float uRotation;   // degrees, shapes turn clockwise
uniform float uSoftness;   // edge softness, in cell units
uniform float uSeed;

// The shape's radius measure of q (cell units, 0 at the cell centre): q lies
// inside a shape of radius r where the gauge is below r.
float gauge(vec2 q, int shape) {
    if (shape == 1) return max(abs(q.x), abs(q.y));
    if (shape == 2) return abs(q.x) + abs(q.y);
    if (shape == 3) {
        // by its inradius: flat bottom edge, apex up
        return max(dot(q, vec2(0.0, -1.0)),
                   max(dot(q, vec2(0.8660254, 0.5)), dot(q, vec2(-0.8660254, 0.5))));
    }
    if (shape == 4) {
        // by its inradius: flat top and bottom, corners left and right
        vec2 m = abs(q);
        return max(m.y, dot(m, vec2(0.8660254, 0.5)));
    }
    return length(q);
}

// A radius that covers the whole cell at any rotation, with a little to
// spare so that the corners are covered too.
float coverRadius(int shape) {
    return shape == 2 ? 1.0002 : 0.7072;
}

void main() {
    float p = clamp(uProgress, 0.0, 1.0);
    if (p <= 0.0) {
        fragColor = kvSampleA(vTexCoord);
        return;
    }
    if (p >= 1.0) {
        fragColor = kvSampleB(vTexCoord);
        return;
    }

    // Square cells counted from the bottom-left; the last column may be cut.
    float density = max(uDensity, 1.0);
    vec2 aspect = vec2(kvAspect(), 1.0);
    vec2 grid = vTexCoord * aspect * density;
    vec2 cell = floor(grid);
    vec2 q = kvRotate(fract(grid) - 0.5, radians(uRotation));
    vec2 cellUV = clamp((cell + 0.5) / density / aspect, 0.0, 1.0);

    float order = uDirection == 6 ? kvRandom(cell, uSeed) : kvRevealOrder(cellUV, uDirection);
    float spread = max(uSpread, 0.0);
    float local = clamp(p * (1.0 + spread) - spread * order, 0.0, 1.0);

    // Never narrower than 1.5 output pixels, so a hard edge stays smooth.
    float soft = max(uSoftness * 0.5, 1.5 * density / max(uResolution.y, 1.0));
    float radius = mix(-soft, coverRadius(uShape) + soft, local);
    float cover = 1.0 - smoothstep(radius - soft, radius + soft, gauge(q, uShape));

    fragColor = mix(kvSampleA(vTexCoord), kvSampleB(vTexCoord), cover);
}
