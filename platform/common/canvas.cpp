// The form's image as both systems keep it (text_image.h); only the way to the screen,
// FormRepaint, is each implementation's own (its canvas.cpp).
#include "forms.h"
#include "native.h"
#include "testing.h"
#include "text_image.h"

namespace plat {

void CanvasFill(Form* form, uint32_t colour)
{
    TextImageFill(FormImage(form), colour);
}

void CanvasTextOut(Form* form, int x, int y, std::string_view text, uint32_t textColour, uint32_t backColour)
{
    TextImageDraw(FormImage(form), x, y, text, textColour, backColour);
}

int CanvasTextWidth(std::string_view text)
{
    return TextImageWidth(text);
}

int CanvasTextHeight(std::string_view)
{
    return TextImageHeight();
}

uint32_t CanvasPixel(const Form* form, int x, int y)
{
    return TextImagePixel(FormImage(form), x, y);
}

}  // namespace plat
