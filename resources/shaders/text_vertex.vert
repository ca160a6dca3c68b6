#version 400

// x, y in framebuffer pixels; s, t in texels of the text atlas; the third
// attribute float picks the colour: 0 white, 1 yellow.
layout(location = 0) in vec4 vertex;
layout(location = 1) in vec3 texCoordAndTone;

uniform mat4 matrix;

out vec2 fragTexCoord;
out float tone;

void main()
{
    fragTexCoord = texCoordAndTone.st;
    tone = texCoordAndTone.p;
    gl_Position = matrix * vertex;
}
