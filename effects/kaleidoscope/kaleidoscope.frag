uniform int uSegments;
uniform float uAngle;
uniform float uZoom;
uniform vec2 uCenter;
uniform int uSymmetry;
uniform float uBlend;

void main() {
    // Height units on both axes, so the segments are true circle sectors.
    vec2 p = kvAspectSpace(vTexCoord, uCenter);
    float radius = length(p) / uZoom;
    float segment = KV_TAU / float(uSegments);
    // atan(0, 0) is undefined; at radius 0 every angle gives the centre.
    float theta = radius > 0.0 ? atan(p.y, p.x) : 0.0;
    float a = mod(theta, segment);
    if (uSymmetry == 0) {
        // Down and up again across a segment: neighbours meet without seams.
        a = abs(a - 0.5 * segment);
    }
    a += uAngle;
    vec2 source = uCenter + vec2(cos(a), sin(a)) * radius / vec2(kvAspect(), 1.0);
    vec4 folded = kvSampleInput(kvMirrorRepeat(source));
    fragColor = mix(kvSampleInput(vTexCoord), folded, uBlend);
}
