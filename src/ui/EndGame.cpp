/*
 * Holds just the end screen's destructor, which only cleans up members.
 */
#include "ui/EndGame.h"

EndGame::~EndGame() = default;
