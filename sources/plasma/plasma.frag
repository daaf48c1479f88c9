uniform int uPalette;
uniform float uPhase;
uniform float uColorPhase;
uniform float uScale;
uniform float uFrequency;
uniform int uComplexity;
uniform float uBrightness;
uniform float uAlpha;

// 0 at whole numbers, 1 halfway: makes the ramp palettes periodic.
float triangleWave(float t) {
    return 1.0 - abs(2.0 * fract(t) - 1.0);
}

vec3 cosinePalette(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
    return a + b * cos(KV_TAU * (c * t + d));
}

vec3 rampPalette(float s, vec3 c0, vec3 c1, vec3 c2, vec3 c3) {
    vec3 colour = mix(c0, c1, smoothstep(0.0, 0.35, s));
    colour = mix(colour, c2, smoothstep(0.35, 0.7, s));
    return mix(colour, c3, smoothstep(0.7, 1.0, s));
}

// Period 1 in t for every id, so the palette rotation wraps seamlessly.
vec3 plasmaPalette(float t, int id) {
    if (id == 1) {
        return rampPalette(triangleWave(t), vec3(0.02, 0.0, 0.0), vec3(0.75, 0.05, 0.0),
                           vec3(1.0, 0.55, 0.0), vec3(1.0, 0.95, 0.6));
    }
    if (id == 2) {
        return rampPalette(triangleWave(t), vec3(0.0, 0.02, 0.08), vec3(0.0, 0.25, 0.45),
                           vec3(0.0, 0.7, 0.75), vec3(0.75, 1.0, 1.0));
    }
    if (id == 3) {
        return cosinePalette(t, vec3(0.5), vec3(0.5), vec3(2.0, 1.0, 0.0), vec3(0.5, 0.2, 0.25));
    }
    if (id == 4) {
        return vec3(smoothstep(0.0, 1.0, triangleWave(t)));
    }
    return cosinePalette(t, vec3(0.5), vec3(0.5), vec3(1.0), vec3(0.0, 0.33, 0.67));
}

// Each layer: a straight wave across its rotated axis plus a circular wave
// around a drifting point. Normalised by the amplitudes, so in [-1, 1].
float plasmaField(vec2 p, float t) {
    float sum = 0.0;
    float weight = 0.0;
    float amplitude = 1.0;
    for (int i = 0; i < 6; ++i) {
        if (i >= uComplexity) {
            break;
        }
        float fi = float(i);
        float freq = uFrequency * (1.0 + 0.618 * fi);
        vec2 q = kvRotate(p, fi * 2.399 + t * 0.07 * (1.0 + fi));
        vec2 drift = vec2(sin(t * 0.31 + fi * 1.3), cos(t * 0.23 + fi * 2.1)) * 0.8;
        float layer = sin(q.x * freq + t * (0.9 + 0.17 * fi))
                    + sin(length(q - drift) * freq * 1.4 - t * (1.1 + 0.13 * fi));
        sum += 0.5 * layer * amplitude;
        weight += amplitude;
        amplitude *= 0.7;
    }
    return sum / max(weight, 1e-4);
}

void main() {
    // The output height spans 4 / uScale field units, centred on the output.
    vec2 p = kvAspectSpace(vTexCoord, vec2(0.5)) * (4.0 / uScale);
    float value = plasmaField(p, uPhase);
    vec3 colour = plasmaPalette(value * 0.5 + 0.5 + uColorPhase, uPalette) * uBrightness;
    fragColor = kvPremultiply(vec4(colour, uAlpha));
}
