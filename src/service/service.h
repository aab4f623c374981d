// The component as an HTTP service (nfpa serve): the ten methods over HTTP and JSON.
#pragma once
