#pragma once

#include "Mirel/Engine/GL/GLObject.h"

namespace mirel::engine {

// Draws one triangle covering the viewport; the vertex shader makes its corners from
// gl_VertexID, so no vertex data is bound (core profile still needs a vertex array object).
class FullscreenTriangle {
public:
    FullscreenTriangle() : vertexArray_(makeVertexArrayName()) {}
    void draw() const {
        glBindVertexArray(vertexArray_.get());
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

private:
    GLVertexArrayName vertexArray_;
};

}  // namespace mirel::engine
