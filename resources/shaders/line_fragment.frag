#version 400

in vec4 lineColor;

out vec4 resultColor;

void main()
{
    resultColor = lineColor;
}
