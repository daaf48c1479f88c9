uniform int uDirection;     // kvRevealOrder numbering
uniform float uDistortion;  // waviness of the front and strength of the refraction
uniform float uScale;       // noise units per output height
uniform float uSoftness;    // front half-width, in reveal coordinates
uniform float uSpeed;       // noise units per second

void main() {
    float p = clamp(uProgress, 0.0, 1.0);
    if (p <= 0.0) {
        fragColor = kvSampleA(vTexCoord);
        return;
    }
    if (p >= 1.0) {
        fragColor = kvSampleB(vTexCoord);
        return;
    }

    vec2 q = kvAspectSpace(vTexCoord, vec2(0.0)) * uScale;
    float t = uTime * uSpeed;

    // The front strays at most margin from a straight wipe; the sweep is
    // told so that its ends stay exact for the bent coordinate.
    float margin = 0.25 * uDistortion;
    float wobble = (kvFbm(q + vec2(0.0, t), 4, 3.0) - 0.5) * 2.0 * margin;
    float coord = kvRevealOrder(vTexCoord, uDirection) + wobble;
    float cover = kvSweep(coord, p, uSoftness, margin);

    float edge = kvSweepEdge(p, uSoftness, margin);
    float proximity = exp(-abs(coord - edge) * 10.0);
    vec2 flow = vec2(kvFbm(q * 1.7 + vec2(5.2, t), 3, 9.0),
                     kvFbm(q * 1.7 + vec2(1.3, -t), 3, 21.0)) - 0.5;
    vec2 offset = flow * uDistortion * 0.08 * kvBell(p) * proximity;

    // Opposite displacements: the two pictures slide past each other.
    vec4 a = kvSampleA(vTexCoord + offset);
    vec4 b = kvSampleB(vTexCoord - offset);
    fragColor = mix(a, b, cover);
}
