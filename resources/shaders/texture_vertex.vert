#version 400

layout(location = 0) in vec4 vertex;
layout(location = 1) in vec2 texCoord;

uniform mat4 matrix;

out vec2 fragTexCoord;

void main()
{
    fragTexCoord = texCoord.st;
    gl_Position = matrix * vertex;
}
