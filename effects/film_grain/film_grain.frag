uniform float uIntensity;
uniform float uSize;
uniform int uMonochrome;
uniform float uFrame;
uniform float uResponse;
uniform float uBlend;

// Two octaves, centred on 0, within -0.5..0.5.
float grainNoise(vec2 g, float layer) {
    return (kvValueNoise(g, layer) + 0.5 * kvValueNoise(g * 2.1 + 1.3, layer + 5.0)) / 1.5 - 0.5;
}

void main() {
    vec4 source = kvSampleInput(vTexCoord);
    vec4 col = kvUnpremultiply(source);
    // The lattice is in output pixels, so the grain keeps its size whatever
    // the input's resolution.
    vec2 g = gl_FragCoord.xy / mix(1.0, 4.0, uSize);
    float layer = uFrame * 3.0;
    vec3 grain;
    if (uMonochrome == 1) {
        grain = vec3(grainNoise(g, layer));
    } else {
        grain = vec3(grainNoise(g, layer), grainNoise(g, layer + 1.0), grainNoise(g, layer + 2.0));
    }
    float luma = dot(col.rgb, vec3(0.2126, 0.7152, 0.0722));
    // At full response the grain peaks in the midtones and leaves black and
    // white untouched.
    float response = mix(1.0, 4.0 * luma * (1.0 - luma), uResponse);
    col.rgb += grain * uIntensity * 0.35 * response;
    fragColor = mix(source, kvPremultiply(col), uBlend);
}
