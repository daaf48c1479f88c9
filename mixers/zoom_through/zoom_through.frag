uniform int uMode;         // 0 zoom in, 1 zoom out
uniform float uZoom;       // the largest scale is 1 + Zoom
uniform float uTwist;      // degrees across the whole transition
uniform vec2 uFocal;
uniform float uBlur;       // zoom blur while the pictures move
uniform float uCrossfade;  // width of the cross-fade window, in progress

const int kBlurSamples = 8;

// The input coordinate that shows at uv when the picture is magnified by
// exp(logScale) and turned clockwise by angle about the focal point. The
// rotation is done in output heights so it is a true rotation in pixels;
// mirrored copies fill what a shrunken picture leaves.
vec2 zoomUV(vec2 uv, float logScale, float angle) {
    vec2 q = kvRotate(kvAspectSpace(uv, uFocal), angle) / exp(logScale);
    return kvMirrorRepeat(uFocal + q / vec2(kvAspect(), 1.0));
}

// The taps run from logScale back to logScale - blurSpan, inclusive.
vec4 zoomSampleA(float logScale, float angle, float blurSpan) {
    if (abs(blurSpan) < 1e-6) {
        return kvSampleA(zoomUV(vTexCoord, logScale, angle));
    }
    vec4 sum = vec4(0.0);
    for (int i = 0; i < kBlurSamples; ++i) {
        float t = float(i) / float(kBlurSamples - 1);
        sum += kvSampleA(zoomUV(vTexCoord, logScale - blurSpan * t, angle));
    }
    return sum / float(kBlurSamples);
}

vec4 zoomSampleB(float logScale, float angle, float blurSpan) {
    if (abs(blurSpan) < 1e-6) {
        return kvSampleB(zoomUV(vTexCoord, logScale, angle));
    }
    vec4 sum = vec4(0.0);
    for (int i = 0; i < kBlurSamples; ++i) {
        float t = float(i) / float(kBlurSamples - 1);
        sum += kvSampleB(zoomUV(vTexCoord, logScale - blurSpan * t, angle));
    }
    return sum / float(kBlurSamples);
}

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

    float range = log(1.0 + max(uZoom, 0.0));
    float heading = uMode == 0 ? 1.0 : -1.0;
    float twist = radians(uTwist);

    // A leaves the identity at p = 0, B reaches it at p = 1.
    float logA = heading * range * p;
    float logB = -heading * range * (1.0 - p);
    float angleA = twist * p;
    float angleB = -twist * (1.0 - p);

    // The blur trails behind the motion and is longest half-way.
    float blurSpan = heading * clamp(uBlur, 0.0, 1.0) * range * 0.3 * kvBell(p);

    float window = clamp(uCrossfade, 0.05, 1.0) * 0.5;
    float fade = smoothstep(0.5 - window, 0.5 + window, p);

    fragColor = mix(zoomSampleA(logA, angleA, blurSpan), zoomSampleB(logB, angleB, blurSpan), fade);
}
