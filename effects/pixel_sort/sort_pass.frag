// Up to STEPS steps of odd-even transposition sort along rows or columns.
// After s steps a pixel depends only on pixels within distance s, so the
// steps run in registers over a window around it instead of one pass each.

const int STEPS = 4;
const int WINDOW = 2 * STEPS + 2;

uniform sampler2D uState;
uniform int uParity;      // parity of this pass's first global step
uniform int uSteps;       // 1..STEPS, the same for every pixel
uniform int uVertical;    // 0 rows, 1 columns
uniform int uDescending;  // 0 brighter towards +x / +y
uniform float uLow;
uniform float uHigh;

float sortKey(vec4 colour) {
    return dot(colour.rgb, vec3(0.2126, 0.7152, 0.0722));
}

bool sortable(float key) {
    return key >= uLow && key <= uHigh;
}

void main() {
    ivec2 size = textureSize(uState, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    int index = uVertical == 1 ? p.y : p.x;
    int count = uVertical == 1 ? size.y : size.x;

    // Anchored on the global pairing grid, so every pixel of the line sees
    // its pairs at the same window slots and the loops unroll.
    int anchor = index - STEPS;
    anchor -= (anchor + uParity) & 1;
    int centre = index - anchor;

    vec4 value[WINDOW];
    float key[WINDOW];
    for (int s = 0; s < WINDOW; ++s) {
        int g = clamp(anchor + s, 0, count - 1);
        value[s] = texelFetch(uState, uVertical == 1 ? ivec2(p.x, g) : ivec2(g, p.y), 0);
        key[s] = sortKey(value[s]);
    }

    for (int t = 0; t < STEPS; ++t) {
        if (t < uSteps) {
            for (int s = t & 1; s < WINDOW - 1; s += 2) {
                int g = anchor + s;
                // Slots off the line hold edge copies and never swap; an
                // unsortable pixel is a wall nothing crosses.
                bool valid = g >= 0 && g + 1 < count && sortable(key[s]) && sortable(key[s + 1]);
                bool outOfOrder = uDescending == 0 ? key[s] > key[s + 1] : key[s] < key[s + 1];
                if (valid && outOfOrder) {
                    vec4 v = value[s];
                    value[s] = value[s + 1];
                    value[s + 1] = v;
                    float k = key[s];
                    key[s] = key[s + 1];
                    key[s + 1] = k;
                }
            }
        }
    }

    fragColor = centre == STEPS ? value[STEPS] : value[STEPS + 1];
}
