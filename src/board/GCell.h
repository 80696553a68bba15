#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// One cell of the board: its image takes the selected colour under a dragged piece that
// fits, and its overlay marks the only place where a piece fits.
class GCell : public eng::Behaviour {
  public:
    eng::Vec2Int _index;
    eng::Color _color;
    eng::Color selectedColor{1, 1, 1, 1};
    eng::Ref<eng::Object> specifyColor;
    eng::Ref<eng::Image> _image;

    eng::Object& rect() const { return gameObject(); }
    eng::Vec2Int index() const { return _index; }
    int x() const { return _index.x; }
    int y() const { return _index.y; }
    eng::Vec2 position() const { return gameObject().localPosition().xy(); }

    void SetIndex(int x, int y) { _index = {x, y}; }
    void Select();
    void DeSelect();
    void Specify();
    void DeSpecify();
    bool selected() const;
    bool specified() const;

  protected:
    void Start() override;

  private:
    bool started_ = false;
};
