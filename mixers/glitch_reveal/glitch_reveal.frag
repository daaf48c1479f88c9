uniform int uDirection;    // 0..5 as kvRevealOrder
uniform float uBlockSize;  // block edge, in output heights
uniform float uRGBSplit;   // red/blue separation at the height of the transition
uniform float uIntensity;  // band slides and flicker
uniform float uSpeed;      // pattern changes per second
uniform float uSeed;

// Red from uv + offset, green from uv, blue from uv - offset; the largest
// alpha keeps the colour a valid premultiplied one.
vec4 splitSampleA(vec2 uv, vec2 offset) {
    vec4 r = kvSampleA(uv + offset);
    vec4 g = kvSampleA(uv);
    vec4 b = kvSampleA(uv - offset);
    return vec4(r.r, g.g, b.b, max(g.a, max(r.a, b.a)));
}

vec4 splitSampleB(vec2 uv, vec2 offset) {
    vec4 r = kvSampleB(uv + offset);
    vec4 g = kvSampleB(uv);
    vec4 b = kvSampleB(uv - offset);
    return vec4(r.r, g.g, b.b, max(g.a, max(r.a, b.a)));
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

    float glitch = uIntensity * kvBell(p);
    float tick = floor(uTime * uSpeed);
    float block = max(uBlockSize * uResolution.y, 2.0);  // pixels

    // Bands half a block high; about half of them slide, anew every tick.
    float band = floor(vTexCoord.y * uResolution.y / (block * 0.5));
    vec3 bandRnd = kvRandom3(vec3(band, tick, uSeed + 17.0));
    float shift = (bandRnd.x - 0.5) * step(0.5, bandRnd.y) * glitch * 0.2;
    vec2 uv = vTexCoord + vec2(shift, 0.0);

    // Each block switches once the progress passes its threshold: mostly the
    // reveal direction, partly random, so the front is jagged.
    vec2 cell = floor(uv * uResolution / block);
    vec2 cellUV = clamp((cell + 0.5) * block / uResolution, 0.0, 1.0);
    float order = mix(kvRevealOrder(cellUV, uDirection), kvRandom(cell, uSeed), 0.35);
    float threshold = 0.02 + 0.96 * order;
    bool showB = p > threshold;

    // Blocks near their switching point show the other input now and then.
    vec3 cellRnd = kvRandom3(vec3(cell, tick + 101.0 + uSeed * 13.0));
    if (abs(p - threshold) < 0.12 && cellRnd.x < glitch * 0.6) {
        showB = !showB;
    }

    vec2 split = vec2(uRGBSplit * glitch * 0.03, 0.0);
    vec4 a = splitSampleA(uv, split);
    vec4 b = splitSampleB(uv, split);
    fragColor = showB ? b : a;
}
