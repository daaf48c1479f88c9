#version 410 core
// Shared vertex stage: draws the full-screen quad. vTexCoord runs from (0,0)
// at the bottom-left of the output to (1,1) at the top-right.

layout(location = 0) in vec4 vPosition;  // the quad gives xyz; w defaults to 1
layout(location = 1) in vec2 vUV;

out vec2 vTexCoord;

void main() {
    gl_Position = vPosition;
    vTexCoord = vUV;
}
