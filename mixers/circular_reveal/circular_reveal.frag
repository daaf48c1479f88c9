uniform vec2 uCenter;
uniform float uSoftness;  // feather half-width, in output heights
uniform int uDirection;   // 0 open, 1 close

// 1 inside the circle, 0 outside. The radius runs from just below 0 to just
// past the farthest corner, so both ends of the transition are exact.
float circleCoverage(vec2 uv, float progress) {
    vec2 aspect = vec2(kvAspect(), 1.0);
    float reach = max(max(length((vec2(0.0, 0.0) - uCenter) * aspect),
                          length((vec2(1.0, 0.0) - uCenter) * aspect)),
                      max(length((vec2(0.0, 1.0) - uCenter) * aspect),
                          length((vec2(1.0, 1.0) - uCenter) * aspect)));
    float soft = max(uSoftness, 1e-4);
    float radius = mix(-soft, reach + soft, progress);
    float dist = length((uv - uCenter) * aspect);
    return 1.0 - smoothstep(radius - soft, radius + soft, dist);
}

void main() {
    vec4 a = kvSampleA(vTexCoord);
    vec4 b = kvSampleB(vTexCoord);
    float progress = clamp(uProgress, 0.0, 1.0);
    if (uDirection == 0) {
        fragColor = mix(a, b, circleCoverage(vTexCoord, progress));
    } else {
        fragColor = mix(b, a, circleCoverage(vTexCoord, 1.0 - progress));
    }
}
