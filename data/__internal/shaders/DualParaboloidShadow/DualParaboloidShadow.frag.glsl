#version 430 core

in float hemisphere;

void main()
{
    if (hemisphere < 0.0) discard;
}
