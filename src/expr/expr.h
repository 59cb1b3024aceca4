// The formula language: parser, evaluator, functions and constants.
#pragma once
