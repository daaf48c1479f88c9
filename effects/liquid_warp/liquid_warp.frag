uniform float uIntensity;
uniform float uPhase;
uniform float uScale;
uniform float uTurbulence;
uniform vec2 uFlow;
uniform float uBlend;

void main() {
    // One unit is the output height; subtracting the drift carries the field
    // along it on screen.
    vec2 p = kvAspectSpace(vTexCoord, vec2(0.5)) * (3.0 / uScale) - uFlow;
    int octaves = 2 + int(uTurbulence * 4.0 + 0.5);
    float t = uPhase;
    float warp = 1.0 + 3.0 * uTurbulence;

    // The phase slides the four layers against each other, so speed churns
    // the field in place instead of moving it.
    vec2 q = vec2(kvFbm(p + vec2(0.0, t * 0.30), octaves, 1.0),
                  kvFbm(p + vec2(5.2, 1.3) - vec2(t * 0.25, 0.0), octaves, 2.0));
    vec2 r = vec2(kvFbm(p + q * warp + vec2(1.7, 9.2) + t * 0.15, octaves, 3.0),
                  kvFbm(p + q * warp + vec2(8.3, 2.8) - t * 0.12, octaves, 4.0));

    // Equal numbers of pixels along both axes: at most 8 % of the height.
    vec2 displacement = (r - 0.5) * 2.0 * uIntensity * 0.08;
    displacement.x /= kvAspect();

    // Beyond an edge the picture continues mirrored rather than smeared.
    vec4 warped = kvSampleInput(kvMirrorRepeat(vTexCoord + displacement));
    fragColor = mix(kvSampleInput(vTexCoord), warped, uBlend);
}
