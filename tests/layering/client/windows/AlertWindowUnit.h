#pragma once
// Stands for the alert window's header in the layer check's own test.
