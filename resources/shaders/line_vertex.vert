#version 400

layout(location = 0) in vec4 vertex;
layout(location = 1) in vec4 color;

uniform mat4 matrix;

out vec4 lineColor;

void main()
{
    lineColor = color;
    gl_Position = matrix * vertex;
}
