#include "image.h"

image::image() : QObject(nullptr)
{
}

image::~image() = default;
