uniform float uFall;
uniform float uChange;
uniform float uDensity;
uniform float uCharSize;
uniform float uTrail;
uniform float uBrightness;
uniform vec3 uColor;
uniform int uHead;
uniform int uTransparent;

const float GLYPH_ASPECT = 0.62;  // glyph cell width over height
const int DROPS = 3;              // independent drops per column

// 5 x 7 dots inside margins; columns 0 1 2 1 0 share bits, so every glyph is
// symmetric left to right and reads like a letter.
float glyphCoverage(vec2 cell, vec2 inCell, float epoch) {
    vec2 g = (inCell - vec2(0.12, 0.08)) / vec2(0.76, 0.84);
    if (any(lessThan(g, vec2(0.0))) || any(greaterThanEqual(g, vec2(1.0)))) {
        return 0.0;
    }
    vec2 dots = g * vec2(5.0, 7.0);
    ivec2 d = ivec2(floor(dots));
    int column = min(d.x, 4 - d.x);
    int bit = (6 - d.y) * 3 + column;
    uint pattern = kvMix3(uvec3(ivec3(int(cell.x), int(cell.y), int(epoch)))).x;
    if (((pattern >> uint(bit)) & 1u) == 0u) {
        return 0.0;
    }
    vec2 f = abs(fract(dots) - 0.5);
    return 1.0 - smoothstep(0.3, 0.45, max(f.x, f.y));
}

void main() {
    // Cells from the bottom-left corner: a partial row sits at the top.
    float cellHeight = max(6.0, mix(12.0, 64.0, uCharSize) * uResolution.y / 1080.0);
    vec2 cellSize = vec2(cellHeight * GLYPH_ASPECT, cellHeight);
    vec2 cell = floor(gl_FragCoord.xy / cellSize);
    vec2 inCell = fract(gl_FragCoord.xy / cellSize);
    float rows = ceil(uResolution.y / cellHeight);
    float rowFromTop = rows - 1.0 - cell.y;
    float trailRows = mix(3.0, rows * 0.9, uTrail);
    float columnSpeed = mix(0.55, 1.45, kvRandom(vec3(cell.x, 5.0, 1.0)));

    float intensity = 0.0;
    float head = 0.0;
    for (int i = 0; i < DROPS; ++i) {
        vec3 r = kvRandom3(vec3(cell.x, float(i) + 11.0, 2.0));
        if (r.x > uDensity * (1.0 - 0.3 * float(i))) {
            continue;
        }
        // The head falls through every row and the trail, then waits a
        // random gap of up to one screen.
        float cycle = rows + trailRows + rows * r.y;
        float headRow = mod(uFall * columnSpeed + r.z * cycle, cycle);
        float behind = headRow - rowFromTop;
        if (behind >= 0.0 && behind < trailRows) {
            float t = 1.0 - behind / trailRows;
            intensity = max(intensity, t * t);
            if (behind < 1.0) {
                head = 1.0;
            }
        }
    }

    vec3 colour = vec3(0.0);
    if (intensity > 0.0) {
        vec3 cr = kvRandom3(vec3(cell, 9.0));
        // Each cell changes its glyph at its own rate and offset.
        float epoch = floor(uChange * mix(0.5, 1.5, cr.x) + cr.y * 10.0);
        colour = uColor * intensity;
        if (uHead == 1) {
            colour = mix(colour, vec3(1.0), head * 0.85);
        }
        colour *= glyphCoverage(cell, inCell, epoch) * uBrightness;
    }
    fragColor = kvEmissive(colour, uTransparent);
}
