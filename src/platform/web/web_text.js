// The page's side of a focused text field: a real <input> element laid over the canvas at the
// field's place, so that a phone opens its own keyboard and the browser does the editing
// (input methods, selection, pasting). WebInput places it and hears what happens in it:
// tell(0) its value changed, tell(1) Enter, tell(2) Escape, tell(3) the player left it. The
// game keeps of the value what a field may hold and may set it back. Nothing here knows the
// game.
globalThis.bpText = (() => {
  const kFont = 'BP DejaVu Sans';
  const kMostCharacters = 4096;  // never more is handed over, whatever the element holds

  let tell = () => {};
  let input = null;
  let hiding = false;  // a blur of our own doing is no leaving

  function element() {
    if (input) return input;
    input = document.createElement('input');
    input.id = 'bp-text';
    input.type = 'text';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.setAttribute('autocapitalize', 'words');
    input.setAttribute('enterkeyhint', 'done');
    Object.assign(input.style, {
      position: 'fixed', boxSizing: 'border-box', margin: '0', border: '1px solid #96a2cc',
      borderRadius: '999px', background: '#eef1f8', color: '#1a1a26', outline: 'none',
      fontFamily: `"${kFont}", sans-serif`, zIndex: '2', display: 'none',
      webkitUserSelect: 'text', userSelect: 'text',
    });
    input.addEventListener('input', () => tell(0));
    input.addEventListener('keydown', (e) => {
      e.stopPropagation();  // the game's own key handling stays out of the editing
      if (e.key === 'Enter') {
        e.preventDefault();
        tell(1);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        tell(2);
      }
    });
    input.addEventListener('blur', () => { if (!hiding) tell(3); });
    document.body.appendChild(input);
    return input;
  }

  function install(callback) {
    tell = callback;
  }

  // Over the CSS rectangle (x, y, w, h) with text of `px` pixels, aligned -1, 0 or 1.
  function show(x, y, w, h, px, value, most, align) {
    const e = element();
    Object.assign(e.style, {
      left: x + 'px', top: y + 'px', width: w + 'px', height: h + 'px', fontSize: px + 'px',
      padding: `0 ${align === 0 ? 0 : px / 2}px`,
      textAlign: align < 0 ? 'left' : align > 0 ? 'right' : 'center', display: 'block',
    });
    e.maxLength = most;
    if (e.value !== value) e.value = value;
    if (document.activeElement !== e) {
      e.focus({ preventScroll: true });
      e.setSelectionRange(e.value.length, e.value.length);
    }
  }

  function set(value) {
    if (!input || input.value === value) return;
    input.value = value;
    input.setSelectionRange(value.length, value.length);
  }

  function hide() {
    if (!input || input.style.display === 'none') return;
    hiding = true;
    input.blur();
    input.style.display = 'none';
    hiding = false;
  }

  function owns() {
    return input !== null && document.activeElement === input;
  }

  function value() {
    return input ? input.value.slice(0, kMostCharacters) : '';
  }

  return { install, show, set, hide, owns, value };
})();
