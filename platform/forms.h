// Windows ("forms") of the game: the borderless main window and the console dialog,
// their events in Windows terms, the console's drawing image, the mouse cursor.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct Form;

// Each notch of the wheel comes as a press and a release of its own, one after the other.
enum class MouseButton { Left, Right, Middle, WheelUp, WheelDown };

// Keys arrive as Windows virtual-key codes (mapped from the physical key, so the
// layout of the keyboard does not move the default bindings); characters arrive in
// the Windows-1252 code page, characters it lacks are dropped.
struct FormEvents {
    std::function<void(int virtualKey, bool repeat)> keyDown;  // repeat: the keyboard's automatic repeat
    std::function<void(int virtualKey)> keyUp;
    std::function<void(unsigned char character)> keyPress;
    std::function<void(MouseButton)> mouseDown;
    std::function<void(MouseButton)> mouseUp;
    std::function<void()> deactivate;  // the form stopped being the active window
    // The window manager's close button. Without a handler the form is hidden, and
    // closing the main form ends the application.
    std::function<void()> close;
};

enum class FormBorder { None, Dialog };

struct FormDesc {
    std::string caption;
    int left = 0, top = 0;
    int clientWidth = 0, clientHeight = 0;
    FormBorder border = FormBorder::None;
    bool stayOnTop = false;
    bool openGL = false;   // the form will carry a GL surface (see gl_surface.h)
};

// Creates the window hidden; null when no window can be made. The first form created
// is the application's main form. A form with openGL whose visual the driver refuses
// still opens, and then offers no pixel format.
Form* CreateForm(const FormDesc& desc, FormEvents events);
// Not from one of the form's own event handlers.
void DestroyForm(Form* form);

void FormShow(Form* form);            // shows, raises and gives it the keyboard
// Shows it behind the forms created after it, the keyboard left where it is; false where
// that cannot be promised (a window manager places the windows) or the ordinary show is as
// quick (Windows): FormShow is then the one to show it.
bool FormShowBehind(Form* form);
void FormHide(Form* form);            // hides; the main form gets the keyboard back
bool FormVisible(const Form* form);
void FormSetPosition(Form* form, int left, int top);
void FormGetPosition(const Form* form, int& left, int& top);
void FormSetClientSize(Form* form, int width, int height);
void FormGetClientSize(const Form* form, int& width, int& height);
// Shows the form and handles events, without idle calls, until it is hidden or closed or
// the application terminates.
void FormShowModal(Form* form);
// The pointer is not drawn while it is over this form. While the form has the keyboard the
// mouse is captured and moves only the cursor position (see GetCursorPos).
void FormHideCursor(Form* form);
// True while the form has the keyboard focus.
bool FormFocused(const Form* form);

// The form's image: a picture of its client size that the form shows. Colours are 0xRRGGBB.
// Text is Windows-1252 in the built-in fixed-pitch font.
void CanvasFill(Form* form, uint32_t colour);
void CanvasTextOut(Form* form, int x, int y, std::string_view text, uint32_t textColour, uint32_t backColour);
int CanvasTextWidth(std::string_view text);
int CanvasTextHeight(std::string_view text);
// Puts the image on the screen now.
void FormRepaint(Form* form);

// The clipboard's text in the Windows-1252 code page (characters it lacks drop out); empty
// when the clipboard holds no text.
std::string ClipboardText();

// The mouse cursor in screen coordinates. Works also where the pointer cannot be warped:
// the position is then kept from the pointer's relative motion.
void GetCursorPos(int& x, int& y);
void SetCursorPos(int x, int y);

}  // namespace plat
