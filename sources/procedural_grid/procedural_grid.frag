uniform int uMode;
uniform float uScroll;
uniform float uLinePhase;
uniform float uWaveScroll;
uniform float uCells;
uniform float uHorizon;
uniform float uPerspective;
uniform float uWaveAmount;
uniform float uWaveFrequency;
uniform float uWavePhase;
uniform float uLineWidth;
uniform float uGlow;
uniform vec3 uColor;
uniform float uHorizonGlow;
uniform float uFog;
uniform float uBrightness;
uniform int uTransparent;

// Lines at every whole number of both coordinates. Every caller reaches this
// in uniform control flow, so the derivatives are valid.
float gridLines(vec2 g, float widthPx) {
    return max(kvLine(g.x, fwidth(g.x), widthPx, uGlow), kvLine(g.y, fwidth(g.y), widthPx, uGlow));
}

void main() {
    float widthPx = mix(1.0, 5.0, uLineWidth) * uResolution.y / 1080.0;
    vec3 colour = vec3(0.0);

    if (uMode == 2) {
        vec2 g = kvAspectSpace(vTexCoord, vec2(0.5)) * uCells;
        g += uWaveAmount * 0.6 * vec2(sin(g.y * uWaveFrequency * 0.5 + uWavePhase),
                                      sin(g.x * uWaveFrequency * 0.5 + uWavePhase * 1.3));
        // after the wave: the wave stays in place while the lines scroll
        g.y += uScroll;
        colour = uColor * gridLines(g, widthPx);
    } else {
        // The plane is computed on both sides of the horizon and masked
        // afterwards, so the derivatives stay valid across it.
        float y = vTexCoord.y - uHorizon;
        float h = max(abs(y), 1e-4);
        float depth = mix(0.08, 0.5, uPerspective) / h;
        float x = (vTexCoord.x - 0.5) * kvAspect() * depth * 2.0;
        // The distance travelled comes in as lines and wave turns passed, so
        // no uniform grows with the time the instance has run.
        x += uWaveAmount * 0.8 * sin(depth * uWaveFrequency * 0.5 + uWaveScroll + uWavePhase);
        float lines = gridLines(vec2(x * uCells * 0.25, depth * uCells * 0.25 + uLinePhase), widthPx);
        float fog = exp(-depth * mix(0.02, 0.5, uFog));
        float plane = (y < 0.0 || uMode == 1) ? 1.0 : 0.0;
        colour = uColor * lines * fog * plane;
        colour += uColor * uHorizonGlow * exp(-abs(y) * 18.0) * 0.8;
    }

    fragColor = kvEmissive(colour * uBrightness, uTransparent);
}
