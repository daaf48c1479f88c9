uniform float uIntensity;
uniform int uMode;
uniform vec2 uShift;
uniform float uRadius;
uniform vec2 uCenter;
uniform float uBlend;

const int TAPS = 9;

// Red, green and blue weights of a tap at t: 0 is the blue end of the
// separation, 1 the red end.
vec3 spectralWeight(float t) {
    return vec3(clamp(1.5 * t - 0.25, 0.0, 1.0), 1.0 - abs(2.0 * t - 1.0), clamp(1.25 - 1.5 * t, 0.0, 1.0));
}

// The whole separation, blue end to red end, in normalised units.
vec2 separation(vec2 uv) {
    if (uMode == 1) {
        return uShift * uIntensity * 0.03;
    }
    vec2 p = kvAspectSpace(uv, uCenter);
    float r = length(p);
    // Zero inside the clear core, full 0.6 output heights beyond it.
    float lens = smoothstep(uRadius, uRadius + 0.6, r);
    vec2 dir = r > 1e-5 ? p / r : vec2(0.0);
    return dir / vec2(kvAspect(), 1.0) * lens * r * uIntensity * 0.08;
}

void main() {
    vec2 offset = separation(vTexCoord);
    vec3 colourSum = vec3(0.0);
    vec3 alphaSum = vec3(0.0);
    vec3 weightSum = vec3(0.0);
    for (int i = 0; i < TAPS; ++i) {
        float t = float(i) / float(TAPS - 1);
        vec4 tap = kvSampleInput(kvMirrorRepeat(vTexCoord + offset * (t - 0.5)));
        vec3 w = spectralWeight(t);
        colourSum += tap.rgb * w;
        alphaSum += tap.a * w;
        weightSum += w;
    }
    vec3 colour = colourSum / weightSum;
    vec3 alphas = alphaSum / weightSum;
    // Each channel is at most its own weighted alpha, so the largest of them
    // keeps the result premultiplied.
    vec4 aberrated = vec4(colour, max(alphas.r, max(alphas.g, alphas.b)));
    fragColor = mix(kvSampleInput(vTexCoord), aberrated, uBlend);
}
