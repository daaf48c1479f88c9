uniform float uAmount;
uniform vec2 uCenter;
uniform int uDirection;  // 0 zoom in, 1 zoom out
uniform float uBlend;

const int TAPS = 24;

void main() {
    // A fixed per-pixel offset of up to one tap spacing turns the banding
    // between taps into fine noise.
    float dither = kvRandom(vec3(floor(gl_FragCoord.xy), 0.0));
    vec2 ray = vTexCoord - uCenter;
    float reach = uAmount * 0.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < TAPS; ++i) {
        float t = (float(i) + dither) / float(TAPS);
        float scale = uDirection == 0 ? 1.0 - reach * t : 1.0 + reach * t;
        sum += kvSampleInput(kvMirrorRepeat(uCenter + ray * scale));
    }
    fragColor = mix(kvSampleInput(vTexCoord), sum / float(TAPS), uBlend);
}
