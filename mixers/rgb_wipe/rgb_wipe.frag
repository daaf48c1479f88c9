uniform int uDirection;    // 0..3, the straight kvRevealOrder directions
uniform float uIntensity;  // how far apart the channels travel
uniform float uSoftness;   // half-width of each channel's front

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

    float i = clamp(uIntensity, 0.0, 1.0);
    float lag = i * 0.2;  // progress between neighbouring channels
    float coord = kvRevealOrder(vTexCoord, uDirection);
    vec2 along = kvWipeVector(uDirection) * i * 0.02 * kvBell(p);

    vec3 colour = vec3(0.0);
    float alpha = 0.0;
    for (int k = 0; k < 3; ++k) {
        // The progress range is stretched by the lags, so red starts at 0
        // and blue finishes at 1.
        float channelProgress = clamp(p * (1.0 + 2.0 * lag) - lag * float(k), 0.0, 1.0);
        float cover = kvSweep(coord, channelProgress, uSoftness, 0.0);
        vec2 uv = vTexCoord + along * (1.0 - float(k));
        vec4 m = mix(kvSampleA(uv), kvSampleB(uv), cover);
        colour[k] = m[k];
        // Each channel is at most its own mix's alpha: the largest alpha
        // keeps the pixel premultiplied.
        alpha = max(alpha, m.a);
    }
    fragColor = vec4(colour, alpha);
}
