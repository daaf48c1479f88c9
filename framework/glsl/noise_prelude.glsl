// Noise prelude: hashing and noise on integer lattice cells.
// Conventions: randomness comes from exact unsigned 32-bit integer mixing of
// the cell coordinates (arithmetic wraps modulo 2^32), never from sin(), so a
// cell gives the same values on every GPU. Callers pass lattice coordinates;
// the third coordinate, or the layer, serves as layer, seed or frame number.

uvec3 kvMix3(uvec3 v) {
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return v;
}

// Three values in [0,1] for the cell containing cell. Negative cells go to
// unsigned by their bit pattern (float to uint directly would be undefined).
vec3 kvRandom3(vec3 cell) {
    return vec3(kvMix3(uvec3(ivec3(floor(cell))))) * (1.0 / 4294967295.0);
}

float kvRandom(vec3 cell) {
    return kvRandom3(cell).x;
}

float kvRandom(vec2 cell, float layer) {
    return kvRandom3(vec3(cell, layer)).x;
}

// Smooth value noise in [0,1]; each layer is an independent field.
float kvValueNoise(vec2 p, float layer) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = kvRandom(i + vec2(0.0, 0.0), layer);
    float b = kvRandom(i + vec2(1.0, 0.0), layer);
    float c = kvRandom(i + vec2(0.0, 1.0), layer);
    float d = kvRandom(i + vec2(1.0, 1.0), layer);
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Fractal sum of 1 to 8 octaves, normalised back into [0,1]. The offset per
// octave keeps the octaves' lattices from lining up at the origin.
float kvFbm(vec2 p, int octaves, float layer) {
    float value = 0.0;
    float amplitude = 0.5;
    float total = 0.0;
    for (int i = 0; i < 8; ++i) {
        if (i >= max(octaves, 1)) {
            break;
        }
        value += amplitude * kvValueNoise(p, layer + float(i) * 7.0);
        total += amplitude;
        p = p * 2.03 + vec2(17.13, 9.71);
        amplitude *= 0.5;
    }
    return value / total;
}

// Bell-shaped value in [-0.5, 0.5] with mean 0: the mean of three uniforms.
float kvGaussianish(vec3 cell) {
    vec3 r = kvRandom3(cell);
    return (r.x + r.y + r.z) / 3.0 - 0.5;
}
