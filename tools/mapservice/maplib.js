// Small map script library of the local map-service stand-in. It implements only what the
// program's map page uses (map, bounds, markers, information bubbles, events, "idle") and draws
// nothing but plain boxes. A mouse click on the drawn map is the map's click at the pointed
// position. Every call is recorded in window.mapService.calls, and window.mapService offers the
// user's gestures (click, drag, zoom, marker click) to tests.
(function () {
  "use strict";
  var calls = [];
  function record(entry) { calls.push(entry); }
  function round(v) { return Math.round(v * 1e7) / 1e7; }

  var listeners = [];
  var event = {
    addListener: function (obj, name, fn) {
      var l = { obj: obj, name: name, fn: fn, once: false };
      listeners.push(l);
      record({ call: "event.addListener", target: obj._kind, event: name });
      return l;
    },
    addListenerOnce: function (obj, name, fn) {
      var l = { obj: obj, name: name, fn: fn, once: true };
      listeners.push(l);
      record({ call: "event.addListenerOnce", target: obj._kind, event: name });
      return l;
    },
    trigger: function (obj, name) {
      var args = Array.prototype.slice.call(arguments, 2);
      record({ call: "event.trigger", target: obj._kind, event: name, id: obj.id });
      fire(obj, name, args);
    }
  };
  function fire(obj, name, args) {
    var current = listeners.slice();
    for (var i = 0; i < current.length; ++i) {
      var l = current[i];
      if (l.obj !== obj || l.name !== name) continue;
      if (l.once) listeners.splice(listeners.indexOf(l), 1);
      l.fn.apply(obj, args || []);
    }
  }

  function LatLng(lat, lng) { this._lat = Number(lat); this._lng = Number(lng); }
  LatLng.prototype.lat = function () { return this._lat; };
  LatLng.prototype.lng = function () { return this._lng; };
  function toLatLng(p) {
    if (!p) return null;
    if (p instanceof LatLng) return p;
    return new LatLng(typeof p.lat === "function" ? p.lat() : p.lat, typeof p.lng === "function" ? p.lng() : p.lng);
  }
  function LatLngBounds(sw, ne) { this._sw = sw; this._ne = ne; }
  LatLngBounds.prototype.getSouthWest = function () { return this._sw; };
  LatLngBounds.prototype.getNorthEast = function () { return this._ne; };
  function Size(w, h) { this.width = w; this.height = h; }
  function Point(x, y) { this.x = x; this.y = y; }

  var theMap = null;
  function Map(element, options) {
    this._kind = "Map";
    this._element = element;
    this._center = toLatLng(options.center);
    this._zoom = options.zoom;
    this._bounds = null;
    this._idleSent = false;
    theMap = this;
    var self = this;
    // A click on the drawn area is the map's click at the pointed position, as the hook below
    // gives it; clicks on a marker's box or an open bubble stay theirs.
    if (element) {
      element.addEventListener("click", function (ev) {
        for (var n = ev.target; n && n !== element; n = n.parentNode) {
          if (n.classList && (n.classList.contains("mapservice-marker") || n.classList.contains("mapservice-bubble")))
            return;
        }
        var at = self._pointToLatLng(ev.clientX, ev.clientY);
        if (at) fire(self, "click", [{ latLng: at }]);
      });
    }
    record({
      call: "Map", element: element ? element.id : null, zoom: options.zoom,
      center: this._center ? [round(this._center.lat()), round(this._center.lng())] : null,
      zoomControl: options.zoomControl,
      zoomControlStyle: options.zoomControlOptions ? options.zoomControlOptions.style : undefined,
      streetViewControl: options.streetViewControl, scrollwheel: options.scrollwheel,
      mapTypeId: options.mapTypeId, mapTypeControl: options.mapTypeControl,
      styles: options.styles
    });
    setTimeout(function () { self._idle(); }, 0);
  }
  Map.prototype._idle = function () { fire(this, "idle", []); };
  Map.prototype.getCenter = function () { return this._center; };
  Map.prototype.getZoom = function () { return this._zoom; };
  Map.prototype.setCenter = function (p) {
    this._center = toLatLng(p);
    this._bounds = null;
    record({ call: "Map.setCenter", center: [round(this._center.lat()), round(this._center.lng())] });
  };
  Map.prototype.setZoom = function (z) {
    record({ call: "Map.setZoom", zoom: z });
    var changed = z !== this._zoom;
    this._zoom = z;
    this._bounds = null;
    if (changed) fire(this, "zoom_changed", []);
  };
  Map.prototype.getBounds = function () {
    if (this._bounds) return this._bounds;
    if (!this._center) return undefined;
    // 256-pixel tiles on a 400 x 300 view: good enough for a stand-in.
    var degPerPixel = 360 / (256 * Math.pow(2, this._zoom));
    var halfLng = 200 * degPerPixel, halfLat = 150 * degPerPixel;
    return new LatLngBounds(new LatLng(this._center.lat() - halfLat, this._center.lng() - halfLng),
                            new LatLng(this._center.lat() + halfLat, this._center.lng() + halfLng));
  };

  // The position under a point of the page: the drawn area shows the map's bounds, its centre
  // at the map's centre (so that a click on the middle gives the centre exactly).
  Map.prototype._pointToLatLng = function (clientX, clientY) {
    var b = this.getBounds();
    var r = this._element.getBoundingClientRect();
    if (!b || !this._center || !(r.width > 0) || !(r.height > 0)) return null;
    var sw = b.getSouthWest(), ne = b.getNorthEast();
    var dx = (clientX - r.left - r.width / 2) / r.width;
    var dy = (clientY - r.top - r.height / 2) / r.height;
    return new LatLng(this._center.lat() - dy * (ne.lat() - sw.lat()),
                      this._center.lng() + dx * (ne.lng() - sw.lng()));
  };

  var allMarkers = [];
  function Marker(options) {
    this._kind = "Marker";
    for (var k in options) if (Object.prototype.hasOwnProperty.call(options, k)) this[k] = options[k];
    this.position = toLatLng(options.position);
    this._map = null;
    this._element = document.createElement("div");
    this._element.className = "mapservice-marker";
    this._element.setAttribute("title", options.title === undefined ? "" : String(options.title));
    allMarkers.push(this);
    record({
      call: "Marker", position: [round(this.position.lat()), round(this.position.lng())],
      title: options.title, id: options.id, animation: options.animation,
      icon: options.icon ? { url: options.icon.url || options.icon,
                             scaledSize: options.icon.scaledSize ? [options.icon.scaledSize.width, options.icon.scaledSize.height] : undefined } : undefined,
      map: options.map ? "map" : null
    });
    if (options.map) this._attach(options.map);
  }
  Marker.prototype._attach = function (m) {
    this._map = m;
    if (m && m._element) m._element.appendChild(this._element);
  };
  Marker.prototype.setMap = function (m) {
    record({ call: "Marker.setMap", title: this.title, id: this.id, map: m ? "map" : null });
    if (this._element.parentNode) this._element.parentNode.removeChild(this._element);
    this._map = null;
    // As in the published library, a bubble anchored to a removed marker closes with it.
    var self = this;
    openBubbles.slice().forEach(function (b) { if (b._anchor === self) b._hide(); });
    if (m) this._attach(m);
  };
  Marker.prototype.getMap = function () { return this._map; };
  Marker.prototype.getPosition = function () { return this.position; };
  Marker.prototype.getTitle = function () { return this.title; };

  var openBubbles = [];
  function InfoWindow(options) {
    this._kind = "InfoWindow";
    this.content = options.content;
    this.position = toLatLng(options.position);
    this._element = null;
    record({ call: "InfoWindow", content: options.content,
             position: this.position ? [round(this.position.lat()), round(this.position.lng())] : null });
  }
  InfoWindow.prototype.open = function (m, anchor) {
    record({ call: "InfoWindow.open", content: this.content, anchorId: anchor ? anchor.id : undefined,
             anchorTitle: anchor ? anchor.title : undefined });
    if (!this._element) {
      this._element = document.createElement("div");
      this._element.className = "mapservice-bubble";
      // The bubble content is HTML, as the published library takes it.
      this._element.innerHTML = this.content;
    }
    if (m && m._element) m._element.appendChild(this._element);
    this._anchor = anchor || null;
    if (openBubbles.indexOf(this) < 0) openBubbles.push(this);
  };
  InfoWindow.prototype._hide = function () {
    if (this._element && this._element.parentNode) this._element.parentNode.removeChild(this._element);
    var i = openBubbles.indexOf(this);
    if (i >= 0) openBubbles.splice(i, 1);
  };
  InfoWindow.prototype.close = function () {
    record({ call: "InfoWindow.close", content: this.content });
    this._hide();
  };

  window.google = window.google || {};
  window.google.maps = {
    Map: Map, LatLng: LatLng, LatLngBounds: LatLngBounds, Marker: Marker, InfoWindow: InfoWindow,
    Size: Size, Point: Point, event: event,
    Animation: { DROP: "DROP", BOUNCE: "BOUNCE" },
    ZoomControlStyle: { SMALL: "SMALL", LARGE: "LARGE", DEFAULT: "DEFAULT" },
    MapTypeId: { ROADMAP: "roadmap", SATELLITE: "satellite", HYBRID: "hybrid", TERRAIN: "terrain" }
  };

  // What tests read and do.
  window.mapService = {
    calls: calls,
    callsJson: function () { return JSON.stringify(calls); },
    reset: function () { calls.length = 0; },
    // Markers still on the map, with their title and open bubble texts.
    shown: function () {
      return JSON.stringify(allMarkers.filter(function (m) { return m._map; }).map(function (m) {
        return { title: m._element.getAttribute("title"), id: m.id };
      }));
    },
    bubbles: function () {
      return JSON.stringify(openBubbles.map(function (b) {
        return { text: b._element ? b._element.textContent : "", html: b._element ? b._element.innerHTML : "" };
      }));
    },
    // The map's click at a position (a click of the mouse on the drawn area does the same).
    clickMap: function (lat, lng) {
      fire(theMap, "click", [{ latLng: new LatLng(lat, lng) }]);
    },
    drag: function (swLat, swLng, neLat, neLng) {
      theMap._bounds = new LatLngBounds(new LatLng(swLat, swLng), new LatLng(neLat, neLng));
      theMap._center = new LatLng((swLat + neLat) / 2, (swLng + neLng) / 2);
      fire(theMap, "dragend", []);
    },
    zoom: function (z) {
      theMap._zoom = z;
      theMap._bounds = null;
      fire(theMap, "zoom_changed", []);
    },
    // Clicks the last shown marker carrying id (loose comparison, as the page does).
    clickMarker: function (id) {
      for (var i = allMarkers.length - 1; i >= 0; --i) {
        if (allMarkers[i]._map && allMarkers[i].id == id) { fire(allMarkers[i], "click", []); return true; }
      }
      return false;
    },
    idle: function () { theMap._idle(); }
  };
})();
