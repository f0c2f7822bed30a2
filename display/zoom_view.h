// The view change of a zoom: the view narrowed (or widened) to a box on the client, in doubles
// as the drag box always did, or in high precision when the view is or becomes deep.
#pragma once

#include <limits>

// The box: its lower-left corner (x1, y1) and its width, in client pels (halves for the
// wheel); its height follows from the client's proportions. The new view:
//   xStart + x1 * (xRange / clientWidth),
//   yStart + y1 * (((imageHeight / imageWidth) * xRange) / clientHeight),
//   (width * xRange) / clientWidth,
// with the image size as shown. False, and the view unchanged, without a client or image area,
// when the new x range would exceed maxRange, or when it would fall below the deep engine's
// bound (one diagnostic line says so). Main thread; the caller must not hold viewLock.
bool ZoomViewToBox(double x1, double y1, double width,
                   double maxRange = std::numeric_limits<double>::infinity());
