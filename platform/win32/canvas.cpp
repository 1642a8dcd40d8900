// The form's image: a DIB section put on the screen by BitBlt when the window paints.
#include "internal.h"
#include "text_image.h"

namespace plat {

namespace {
// GDI may still be reading the image for a BitBlt: let it finish before the pixels change.
TextImage ImageOf(const Form* form)
{
    if (form->pixels)
        GdiFlush();
    return {form->pixels, form->imageWidth, form->imageHeight};
}
}  // namespace

void CanvasFill(Form* form, uint32_t colour)
{
    TextImageFill(ImageOf(form), colour);
}

void CanvasTextOut(Form* form, int x, int y, std::string_view text, uint32_t textColour, uint32_t backColour)
{
    TextImageDraw(ImageOf(form), x, y, text, textColour, backColour);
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
    return TextImagePixel(ImageOf(form), x, y);
}

void FormRepaint(Form* form)
{
    InvalidateRect(form->window, nullptr, FALSE);
    UpdateWindow(form->window);
}

}  // namespace plat
