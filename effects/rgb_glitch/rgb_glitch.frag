uniform float uIntensity;
uniform float uSplit;
uniform float uBlockSize;
uniform int uDirection;
uniform float uStep;
uniform float uSeed;
uniform float uBlend;

void main() {
    vec2 uv = vTexCoord;
    vec2 axis = uDirection == 0 ? vec2(1.0, 0.0) : (uDirection == 1 ? vec2(0.0, 1.0) : vec2(1.0, 1.0));
    float seed = uSeed * 97.0;

    // Bands are slices across the axis they move along: rows for
    // horizontal (and both), columns for vertical.
    float bands = mix(48.0, 6.0, uBlockSize);
    float across = uDirection == 1 ? uv.x : uv.y;
    float bandIndex = floor(across * bands);
    vec3 bandRandom = kvRandom3(vec3(bandIndex, uStep, seed));
    float bandActive = step(1.0 - uIntensity * 0.45, bandRandom.x);
    float bandShift = (bandRandom.y - 0.5) * 0.25 * uIntensity * bandActive;

    // As many blocks per height as per width of the same length: square.
    float cellsY = mix(40.0, 5.0, uBlockSize);
    vec2 cell = floor(uv * vec2(cellsY * kvAspect(), cellsY));
    vec3 blockRandom = kvRandom3(vec3(cell, uStep * 1.7 + seed + 101.0));
    float blockActive = step(1.0 - uIntensity * 0.12, blockRandom.x);
    vec2 blockShift = (blockRandom.yz - 0.5) * 0.3 * uIntensity * blockActive;

    vec2 displaced = uv + axis * (bandShift + blockShift);
    vec2 split = axis * uSplit * (0.004 + 0.03 * bandActive * uIntensity);

    vec4 red = kvSampleInput(kvMirrorRepeat(displaced + split));
    vec4 green = kvSampleInput(kvMirrorRepeat(displaced));
    vec4 blue = kvSampleInput(kvMirrorRepeat(displaced - split));
    // Each premultiplied channel is within its own sample's alpha, so the
    // largest alpha keeps the mixture premultiplied.
    vec4 glitched = vec4(red.r, green.g, blue.b, max(max(red.a, green.a), blue.a));

    if (blockActive > 0.5) {
        vec4 straight = kvUnpremultiply(glitched);
        straight.rgb = blockRandom.y > 0.5 ? straight.gbr : straight.brg;
        straight.rgb = floor(straight.rgb * 4.0 + 0.5) / 4.0;
        glitched = kvPremultiply(straight);
    }

    fragColor = mix(kvSampleInput(uv), glitched, uBlend);
}
