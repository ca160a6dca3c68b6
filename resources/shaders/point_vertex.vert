#version 400

layout(location = 0) in vec4 vertex;
// 0: route point, 1: selected route point, 16 and more: a character in its
// own colour, 16 + its hue in degrees, plus 360 when greyed
layout(location = 1) in float selected;

uniform mat4 matrix;

out vec4 centerColor;

// Hue, saturation and value, each 0 to 1, as RGB.
vec3 hsvToRgb(vec3 hsv)
{
    vec3 p = abs(fract(hsv.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return hsv.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), hsv.y);
}

void main()
{
    if (selected >= 16.0) {
        float code = selected - 16.0;
        bool greyed = code >= 360.0;
        float hue = greyed ? code - 360.0 : code;
        vec3 hsv = greyed ? vec3(hue / 360.0, 40.0 / 255.0, 150.0 / 255.0)
                          : vec3(hue / 360.0, 200.0 / 255.0, 1.0);
        centerColor = vec4(hsvToRgb(hsv), 1.0);
    } else if (selected > 0.0) {
        centerColor = vec4(0.95, 0.25, 0.5, 1.0);
    } else {
        centerColor = vec4(0.01, 0.01, 0.01, 1.0);
    }
    gl_Position = matrix * vertex;
}
