uniform float uStrength;
uniform float uTracking;
uniform float uScanlines;
uniform float uBleed;
uniform float uNoise;
uniform float uJitter;
uniform float uPhase;  // tape seconds, folded into [0, 4096)
uniform float uFrame;  // whole tape-frame number
uniform float uBlend;

// Columns hold the coefficients of r, g, b (or Y, I, Q) for the three outputs.
const mat3 RGB_TO_YIQ = mat3(0.299, 0.596, 0.211,
                             0.587, -0.274, -0.523,
                             0.114, -0.322, 0.312);
const mat3 YIQ_TO_RGB = mat3(1.0, 1.0, 1.0,
                             0.956, -0.272, -1.106,
                             0.621, -0.647, 1.703);

vec3 rgbToYiq(vec3 c) {
    return RGB_TO_YIQ * c;
}

vec3 yiqToRgb(vec3 c) {
    return YIQ_TO_RGB * c;
}

void main() {
    float s = uStrength;
    vec2 uv = vTexCoord;

    // About one tape frame in seven hops up or down.
    float hop = kvRandom(vec3(uFrame, 3.0, 7.0)) > 0.85 ? kvRandom(vec3(uFrame, 5.0, 1.0)) - 0.5 : 0.0;
    uv.y += hop * 0.02 * uJitter * s;

    // The band rolls from top to bottom; inside it the rows tear sideways in
    // groups of about four, and every row wobbles a little.
    float bandCentre = 1.0 - fract(uPhase * 0.07);
    float band = 1.0 - smoothstep(0.0, 0.08, abs(uv.y - bandCentre));
    float tear = kvValueNoise(vec2(uv.y * uResolution.y * 0.25, uPhase * 8.0), 11.0) - 0.5;
    float wobble = sin(uv.y * 30.0 + uPhase * 2.0) * 0.0015;
    uv.x += (tear * band * 0.06 + wobble) * uTracking * s;

    // Chroma comes from a weighted run of pixels to the left, so it smears
    // towards +x; luma stays that of the pixel itself.
    vec4 straight = kvUnpremultiply(kvSampleInput(kvMirrorRepeat(uv)));
    vec3 yiq = rgbToYiq(straight.rgb);
    float bleedUV = 12.0 * uBleed * s / max(uResolution.x, 1.0);
    vec2 chroma = yiq.yz;
    float weights = 1.0;
    for (int i = 1; i <= 6; ++i) {
        float w = 1.0 - float(i) / 7.0;
        vec2 at = uv - vec2(float(i) * bleedUV / 6.0, 0.0);
        vec3 tap = rgbToYiq(kvUnpremultiply(kvSampleInput(kvMirrorRepeat(at))).rgb);
        chroma += tap.yz * w;
        weights += w;
    }
    yiq.yz = chroma / weights;
    vec3 color = yiqToRgb(yiq);

    // Grain per pixel and tape frame; rare dropout lines light up in
    // segments 40 pixels wide.
    float grain = kvRandom(vec3(floor(gl_FragCoord.xy), uFrame)) - 0.5;
    float line = floor(uv.y * uResolution.y);
    float dropout = step(0.997, kvRandom(vec3(line, uFrame, 9.0)))
                  * step(0.6, kvRandom(vec3(floor(gl_FragCoord.x / 40.0), line, uFrame)));
    color += (grain * 0.25 + dropout * 0.8) * uNoise * s;

    // Phased on pixel centres: a pitch of 2 alternates plain and darkest
    // rows, a pitch of 3 gives one plain row and two dark ones.
    float pitch = max(2.0, uResolution.y / 360.0);
    color *= 1.0 - uScanlines * s * 0.4 * (0.5 - 0.5 * cos(KV_TAU * (gl_FragCoord.y - 0.5) / pitch));

    vec4 vhs = kvPremultiply(vec4(color, straight.a));
    fragColor = mix(kvSampleInput(vTexCoord), vhs, uBlend);
}
