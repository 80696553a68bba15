/*
 * Switches a cell's image between the colour it had at Start and the selected colour, and shows or
 * hides a separate overlay.
 */
#include "board/GCell.h"

void GCell::Start() {
    _image = eng::Ref<eng::Image>(GetBehaviour<eng::Image>());
    if (_image) _color = _image->color;
    started_ = true;
}

void GCell::Select() {
    if (_image) _image->color = selectedColor;
}

void GCell::DeSelect() {
    // Until Start has run, _color does not hold the image's own colour.
    if (!started_) return;
    if (eng::Image* image = _image.get()) image->color = _color;
}

void GCell::Specify() {
    if (specifyColor) specifyColor->SetActive(true);
}

void GCell::DeSpecify() {
    if (specifyColor) specifyColor->SetActive(false);
}

bool GCell::selected() const {
    return _image && started_ && _image->color == selectedColor;
}

bool GCell::specified() const {
    return specifyColor && specifyColor->activeSelf();
}
