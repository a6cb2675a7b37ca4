// Stand-in for the SDK's Cocoa umbrella (see Foundation/Foundation.h).
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
