uniform float uCount;
uniform float uSize;
uniform float uPhase;
uniform vec2 uDrift;
uniform int uMotion;
uniform vec3 uColor;
uniform float uVariation;
uniform float uGlow;
uniform float uTwinkle;
uniform float uBrightness;
uniform int uTransparent;

// About the grey axis, so the brightness stays roughly the same.
vec3 hueRotate(vec3 c, float turns) {
    const vec3 k = vec3(0.57735027);
    float a = turns * KV_TAU;
    return c * cos(a) + cross(k, c) * sin(a) + k * dot(k, c) * (1.0 - cos(a));
}

// Light of one layer at p (output heights). One hash per cell decides the
// cell's particle, which may reach into the neighbouring cells only. scale is
// what the caller multiplied p by, so that pixel is one screen pixel in q units
// and the edges ramp over the same two screen pixels in every layer.
vec3 particleLayer(vec2 p, float seed, float scale) {
    float cells = mix(5.0, 36.0, uCount);
    vec2 q = p * cells;
    vec2 base = floor(q);
    float pixel = cells * scale / uResolution.y;
    float wobbleAmount = uMotion == 1 ? 0.2 : 0.07;
    vec3 sum = vec3(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 id = base + vec2(x, y);
            uvec3 h = kvMix3(uvec3(ivec3(ivec2(id), int(seed))));
            vec3 r = vec3(h >> 16u) * (1.0 / 65535.0);
            if (r.z > 0.3 + 0.7 * uCount) {
                continue;
            }
            vec3 r2 = vec3(h & 0xFFFFu) * (1.0 / 65535.0);
            vec2 wobble = vec2(sin(uPhase * (0.6 + r2.x) + r.x * KV_TAU),
                               cos(uPhase * (0.5 + r2.y) + r.y * KV_TAU)) * wobbleAmount;
            vec2 centre = id + 0.5 + (r.xy - 0.5) * 0.4 + wobble;
            float radius = mix(0.03, 0.2, uSize) * (0.5 + r2.z);
            float d = length(q - centre);
            // Beyond four radii the halo is below half a percent.
            if (d > 4.0 * radius + pixel) {
                continue;
            }
            float core = 1.0 - smoothstep(radius - pixel, radius + pixel, d);
            float halo = uGlow * 0.6 * exp(-d * d / (radius * radius * 3.0 + 1e-5));
            float twinkle = 1.0 - uTwinkle * (0.5 + 0.5 * sin(uPhase * (3.0 + 5.0 * r2.x) + r2.y * KV_TAU));
            sum += hueRotate(uColor, (r2.x - 0.5) * uVariation) * (core + halo) * twinkle;
        }
    }
    return sum;
}

void main() {
    vec2 p = kvAspectSpace(vTexCoord, vec2(0.5));
    vec3 colour = vec3(0.0);
    if (uMotion == 3) {
        // Four layers fly from far (dense, small) to near and come back with
        // a new seed, fading in and out so the recycling never shows.
        for (int i = 0; i < 4; ++i) {
            float t = uPhase * 0.15 + float(i) * 0.25;
            float z = fract(t);
            float generation = floor(t);
            float scale = mix(5.0, 0.4, z);
            float fade = smoothstep(0.0, 0.2, z) * (1.0 - smoothstep(0.8, 1.0, z));
            colour += particleLayer(p * scale, float(i) * 40.0 + generation * 160.0 + 2.0, scale) * fade;
        }
    } else {
        // Deeper layers are smaller, slower and dimmer.
        for (int layer = 0; layer < 3; ++layer) {
            float fl = float(layer);
            vec2 q = p;
            if (uMotion == 0) {
                q -= uDrift * (1.0 - 0.3 * fl);
            } else if (uMotion == 2) {
                q = kvRotate(q, uPhase * 0.2 * (1.0 - 0.3 * fl));
            }
            float scale = 1.0 + 0.5 * fl;
            colour += particleLayer(q * scale + fl * 17.3, fl * 40.0 + 2.0, scale) * (1.0 - 0.3 * fl);
        }
    }
    fragColor = kvEmissive(colour * uBrightness, uTransparent);
}
