uniform int uSides;
uniform float uTravel;
uniform float uRingPhase;
uniform float uAngle;
uniform float uZoom;
uniform float uRings;
uniform int uSegments;
uniform float uLineWidth;
uniform float uGlow;
uniform vec3 uColor1;
uniform vec3 uColor2;
uniform vec2 uCenter;
uniform float uFog;
uniform float uBrightness;
uniform int uTransparent;

void main() {
    // Turning the sample point by +uAngle turns the picture clockwise.
    vec2 p = kvRotate(kvAspectSpace(vTexCoord, uCenter), uAngle) / uZoom;
    // GLSL leaves atan(0, 0) undefined; the vanishing point itself takes
    // angle 0.
    float a = p == vec2(0.0) ? 0.0 : atan(p.y, p.x);
    float r = length(p);
    if (uSides >= 3) {
        // The polygon radius: constant along each edge, equal to r at the corners.
        float sector = KV_TAU / float(uSides);
        r = r * cos(mod(a, sector) - 0.5 * sector) / cos(0.5 * sector);
    }
    r = max(r, 1e-4);
    // Inverse distance: far at the centre, so the rings crowd towards it.
    float localDepth = 0.3 / r;
    // The travel only tints the lines along the tunnel; the rings move by
    // their own phase, which stays small and keeps its precision.
    float depth = localDepth + uTravel;
    float ringCoord = localDepth * uRings + uRingPhase;
    float segCoord = a / KV_TAU * float(uSegments);
    // atan jumps on the negative x axis, the angle folded into 0..2 pi on the
    // positive one: the smaller derivative has neither seam.
    float angleFw = min(fwidth(a), fwidth(mod(a, KV_TAU)));
    float widthPx = mix(1.0, 6.0, uLineWidth) * uResolution.y / 1080.0;
    float ring = kvLine(ringCoord, fwidth(ringCoord), widthPx, uGlow);
    float segment = uSegments > 0 ? kvLine(segCoord, angleFw / KV_TAU * float(uSegments), widthPx, uGlow) : 0.0;
    vec3 ringColour = mod(floor(ringCoord + 0.5), 2.0) < 1.0 ? uColor1 : uColor2;
    vec3 segmentColour = mix(uColor1, uColor2, 0.5 + 0.5 * sin(depth * 0.8));
    float fog = smoothstep(0.0, mix(0.04, 0.6, uFog), r);
    vec3 colour = (ringColour * ring + segmentColour * segment) * fog * uBrightness;
    fragColor = kvEmissive(colour, uTransparent);
}
