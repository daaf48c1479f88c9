uniform int uMode;
uniform vec2 uCenter;
uniform float uOffset;
uniform float uBlend;

// keepSide -1 keeps the values below the axis, +1 those above it; the other
// side shows the reflection of the kept one.
float foldOntoSide(float x, float axis, float keepSide, float offset) {
    return axis + keepSide * (abs(x - axis) + offset);
}

void main() {
    vec2 uv = vTexCoord;
    vec2 m = uv;
    if (uMode == 0) {
        m.x = foldOntoSide(uv.x, uCenter.x, -1.0, uOffset);
    } else if (uMode == 1) {
        m.x = foldOntoSide(uv.x, uCenter.x, 1.0, uOffset);
    } else if (uMode == 2) {
        m.y = foldOntoSide(uv.y, uCenter.y, 1.0, uOffset);
    } else if (uMode == 3) {
        m.y = foldOntoSide(uv.y, uCenter.y, -1.0, uOffset);
    } else {
        m.x = foldOntoSide(uv.x, uCenter.x, -1.0, uOffset);
        m.y = foldOntoSide(uv.y, uCenter.y, 1.0, uOffset);
    }
    // Content slid past the border continues as its mirror image rather
    // than smearing the edge pixel.
    vec4 mirrored = kvSampleInput(kvMirrorRepeat(m));
    vec4 plain = kvSampleInput(uv);
    fragColor = mix(plain, mirrored, uBlend);
}
