#version 400

layout(location = 0) in vec4 vertex;
// 0: route point, 1: selected route point, 3: character
layout(location = 1) in float selected;

uniform mat4 matrix;

out vec4 centerColor;

void main()
{
    if (selected > 0.0) {
        if (selected > 2.0)
            centerColor = vec4(0.10, 0.93, 0.05, 1.0);
        else
            centerColor = vec4(0.95, 0.25, 0.5, 1.0);
    } else {
        centerColor = vec4(0.01, 0.01, 0.01, 1.0);
    }
    gl_Position = matrix * vertex;
}
