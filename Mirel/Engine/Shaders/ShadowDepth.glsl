// Depth only: the shadow map keeps the nearest depth seen from the light.
void main() {}
