uniform float uIntensity;
uniform float uBlockSize;
uniform float uFrequency;
uniform int uDirection;
uniform float uStep;
uniform float uSeed;
uniform float uBlend;

void main() {
    vec2 uv = vTexCoord;
    bool vertical = uDirection == 1;
    // Work where slabs are always rows: columns are rows of the swapped frame.
    vec2 st = vertical ? uv.yx : uv;
    float aspect = vertical ? 1.0 / kvAspect() : kvAspect();

    float slabHeight = mix(0.01, 0.25, uBlockSize * uBlockSize);
    float row = floor(st.y / slabHeight);
    float seed = uSeed * 31.0;
    // Blocks 1 to 4 slab thicknesses long, per slab and step; the aspect
    // makes that hold in pixels.
    float widthMul = 1.0 + floor(kvRandom(vec3(row, uStep, seed + 3.0)) * 4.0);
    vec2 blockSize = vec2(slabHeight * widthMul / aspect, slabHeight);
    vec2 block = floor(st / blockSize);

    vec3 r = kvRandom3(vec3(block, uStep * 13.0 + seed));
    float moving = step(1.0 - uFrequency, r.x);
    vec2 offset = (r.yz - 0.5) * 0.4 * uIntensity * moving;
    if (uDirection == 2) {
        offset = offset * vec2(1.0, 0.35);
    } else {
        offset = vec2(offset.x, 0.0);
    }
    if (vertical) {
        offset = offset.yx;
    }

    // Shifted past the border, a block shows the mirrored picture beyond it.
    vec4 displaced = kvSampleInput(kvMirrorRepeat(uv + offset));
    fragColor = mix(kvSampleInput(uv), displaced, uBlend);
}
