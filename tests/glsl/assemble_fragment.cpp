// Writes an assembled fragment stage for glslangValidator, around a body that
// calls every shared function or around a plug-in's own body:
//   glsl_assemble_fragment OUT.frag KIND_PRELUDE_FILE|- [BODY_FILE]
#include "framework/Shaders.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Calls every shared function so the checker type-checks each call as well.
const char* const kBody = R"(void main() {
    vec2 p = kvAspectSpace(vTexCoord, vec2(0.5));
    p = kvRotate(p, KV_PI * uTime) + kvMirrorRepeat(p * 3.0) * uDeltaTime;
    uvec3 h = kvMix3(uvec3(7u, 8u, 9u));
    float n = kvFbm(p, 5, 1.0) + kvValueNoise(p, 2.0) + kvGaussianish(vec3(p, KV_TAU));
    n += kvRandom(vec3(p, 3.0)) + kvRandom(p, 4.0) + kvRandom3(vec3(h & 255u)).z;
    fragColor = kvPremultiply(kvUnpremultiply(vec4(p, n, kvAspect())));
}
)";

// The whole file as it is, as the build embeds it.
bool readFile(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: glsl_assemble_fragment OUT.frag KIND_PRELUDE_FILE|- [BODY_FILE]\n";
        return 2;
    }
    std::string kind;
    if (std::string(argv[2]) != "-" && !readFile(argv[2], &kind)) return 1;
    std::string body = kBody;
    if (argc == 4 && !readFile(argv[3], &body)) return 1;
    std::ofstream out(argv[1], std::ios::binary);
    out << kelvaro::assembleFragmentText(kind.c_str(), body.c_str());
    return out.good() ? 0 : 1;
}
