uniform float uPixelSize;  // cell edge, in output heights
uniform int uOrder;        // 0 random, else 1 + the kvRevealOrder numbering
uniform float uSoftness;   // 0 cells flip at once, 1 long fades
uniform float uPixelate;   // blockiness of both pictures mid-transition
uniform float uSeed;       // noise layer of the cells' random values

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

    // Square cells from the bottom-left corner, never below one pixel; the
    // centre of a cut-off last row or column is held at the edge.
    vec2 aspect = vec2(kvAspect(), 1.0);
    float size = max(uPixelSize, 1.0 / max(uResolution.y, 1.0));
    vec2 cell = floor(vTexCoord * aspect / size);
    vec2 cellUV = clamp((cell + 0.5) * size / aspect, 0.0, 1.0);

    float rnd = kvRandom(cell, uSeed);
    float order = uOrder == 0 ? rnd : mix(kvRevealOrder(cellUV, uOrder - 1), rnd, 0.3);

    // Every cell's fade lies within progress 0.01..0.99, so the ends of the
    // transition are exact whatever the order and softness.
    float w = max(clamp(uSoftness, 0.0, 1.0) * 0.25, 1e-4);
    float threshold = (w + 0.01) + (1.0 - 2.0 * w - 0.02) * order;
    float cover = smoothstep(threshold - w, threshold + w, p);

    vec2 uv = mix(vTexCoord, cellUV, clamp(uPixelate, 0.0, 1.0) * kvBell(p));
    fragColor = mix(kvSampleA(uv), kvSampleB(uv), cover);
}
