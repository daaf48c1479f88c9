uniform int uMode;
uniform float uAmplitude;
uniform float uFrequency;
uniform float uPhase;
uniform vec2 uCenter;
uniform float uBlend;

// As the phase grows the crests travel towards larger x, one wavelength per
// cycle.
float wave(float x) {
    return sin(KV_TAU * (uFrequency * x - uPhase));
}

void main() {
    vec2 uv = vTexCoord;
    float amp = uAmplitude * 0.05;
    vec2 offset = vec2(0.0);
    if (uMode == 0 || uMode == 2) {
        offset.x = wave(uv.y) * amp;
    }
    if (uMode == 1 || uMode == 2) {
        offset.y = wave(uv.x) * amp;
    }
    if (uMode == 3) {
        // Measured in output heights so the rings stay round; the centre
        // itself has no direction to move in.
        vec2 p = kvAspectSpace(uv, uCenter);
        float r = length(p);
        vec2 dir = r > 1e-5 ? p / r : vec2(0.0);
        offset = dir * wave(r) * amp / vec2(kvAspect(), 1.0);
    }
    // Points pushed past the border fold back in instead of smearing it.
    vec4 waved = kvSampleInput(kvMirrorRepeat(uv + offset));
    fragColor = mix(kvSampleInput(uv), waved, uBlend);
}
