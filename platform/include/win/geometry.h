#pragma once
// Placeholder: filled in by the change that brings this part of the layer.
