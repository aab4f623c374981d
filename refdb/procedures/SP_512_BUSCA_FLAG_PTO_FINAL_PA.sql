-- SP_512_BUSCA_FLAG_PTO_FINAL_PA
-- Parameters: booking_id, usuario_internet_id
-- Returns: FLAG_PORTO
-- Final-port flag of a booking: 'S' when the cargo ends at the booking's final
-- port without re-dispatch (the container then takes any number of
-- recipients), 'N' otherwise. No row when the booking has no final-port data
-- (the caller then takes 'N') - a row with a null flag is answered as it is.
-- usuario_internet_id is accepted for the caller's convenience and not used.
SELECT bpf.FLAG_PORTO AS FLAG_PORTO
  FROM BOOKING_PORTO_FINAL bpf
 WHERE bpf.BOOKING_ID = :booking_id;
