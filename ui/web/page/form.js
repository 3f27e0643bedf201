// The form: the page's font and the three controls where the window's rules put them. The
// page's markup has them there already, with their captions and names, from the same rules:
// the script lays the form out again where only it knows the screen, on a phone that turns.

// The ascent and the height of "0" in context's font: worked out by the core from the carried
// face's own metrics where it loaded, as every engine would then measure it alike, else
// measured.
Page.fontMetrics = function (core, context) {
  const style = getComputedStyle(document.documentElement);
  const metric = (name) => Number(style.getPropertyValue(name));
  const units = metric('--font-units');
  if (units > 0 && document.fonts.check(context.font)) {
    return core.faceMetrics(parseFloat(context.font), metric('--font-ascent'),
                            metric('--font-descent'), units);
  }
  const zero = context.measureText('0');
  return {ascent: Math.round(zero.fontBoundingBoxAscent),
          height: Math.round(zero.fontBoundingBoxAscent + zero.fontBoundingBoxDescent)};
};

// A caption's text as nodes, the letter at keyAt (if any, >= 0) underlined as its access key.
Page.captionNodes = function (text, keyAt) {
  if (keyAt < 0) {
    return [document.createTextNode(text)];
  }
  const key = document.createElement('u');
  key.textContent = text[keyAt];
  return [document.createTextNode(text.slice(0, keyAt)), key,
          document.createTextNode(text.slice(keyAt + 1))];
};

// Builds the form: a touch screen, where a finger scrolls and holds; a phone, where the form
// at a readable size would not fit the screen's width, and so fills the screen instead, in
// that size. Returns the font, its metrics, the layout, which a phone's screen redoes as it
// turns, and the elements that take the controls' focus in the window's tab order.
Page.buildForm = function (core, el) {
  const context = el.canvas.getContext('2d');
  const touchScreen = matchMedia('(pointer: coarse)').matches;
  context.font = core.font(core.readableFontHeight());
  const phone = touchScreen &&
                innerWidth < core.placeForm(Page.fontMetrics(core, context).height).width;
  document.documentElement.classList.toggle('phone', phone);

  const font = core.font(phone ? core.readableFontHeight() : core.fontHeight());
  // The menu and the failure box stand outside the form, and are in its font too.
  for (const element of [el.form, el.menu, el.failure]) {
    element.style.font = font;
  }
  context.font = font;
  const metrics = Page.fontMetrics(core, context);
  const layOut = () => {
    const placement = phone ? core.placeFormFilling(metrics.height, innerWidth, innerHeight)
                            : core.placeForm(metrics.height);
    el.form.style.width = placement.width + 'px';
    el.form.style.height = placement.height + 'px';
    for (const control of placement.controls) {
      Object.assign(document.getElementById(control.name).style, {
        left: control.x + 'px', top: control.y + 'px',
        width: control.width + 'px', height: control.height + 'px',
      });
    }
    return placement;
  };
  // The output box's focus is its reader's.
  const tabOrder = layOut().controls.map((control) => {
    const element = document.getElementById(control.name);
    return element === el.output ? el.reader : element;
  });
  return {context, font, metrics, touchScreen, phone, layOut, tabOrder};
};
